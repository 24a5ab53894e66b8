// The POS API's order document read from any text.
#include "RoundTrip.h"
#include "ifood/UPosAPIRetornoPedido.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::CheckRoundTrip<TPosAPIPedido>(data, size);
  return 0;
}
