// SerializarObjeto: copies the current row of a query into a described object.
#include <string>

#include "common/TFuncoesIFood.h"
#include "database/Database.h"
#include "documents/Persistent.h"
#include "text/Errors.h"

// Walks the described properties in declaration order, reads the column named like each one, and
// converts the value by the property's kind. It returns the same object it was given.
Persistent& TFuncoesIFood::SerializarObjeto(Query& lQuery, Persistent& lObjeto) {
  for (const PropertyInfo& p : lObjeto.GetClassInfo().Properties) {
    // 64-bit integers, objects and lists are not copied from rows.
    if (p.Kind == PropertyKind::Int64 || p.Kind == PropertyKind::Object ||
        p.Kind == PropertyKind::List) {
      continue;
    }
    // Each copied property needs a column of the same name. This lookup is outside the try, so its
    // errors pass on unwrapped.
    const Field& f = lQuery.FieldByName(p.Name);
    try {
      switch (p.Kind) {
        case PropertyKind::Boolean:
          p.Set(lObjeto, f.AsBoolean());
          break;
        case PropertyKind::Integer:
          p.Set(lObjeto, f.AsInteger());
          break;
        case PropertyKind::DateTime:
          p.Set(lObjeto, f.AsDateTime());
          break;
        // Floating point goes through money: the value keeps four decimals.
        case PropertyKind::Float:
          p.Set(lObjeto, f.AsCurrency().ToDouble());
          break;
        case PropertyKind::Currency:
          p.Set(lObjeto, f.AsCurrency());
          break;
        case PropertyKind::Text:
          p.Set(lObjeto, f.AsString());
          break;
        // These kinds never get here because of the continue above; they are listed so the switch
        // covers every kind.
        case PropertyKind::Int64:
        case PropertyKind::Object:
        case PropertyKind::List:
          break;
      }
    } catch (const EConvertError& e) {
      // The message gains the class and property, as in "SerializarObjeto: THorario.Hora: ...".
      throw EConvertError("SerializarObjeto: " + lObjeto.GetClassInfo().Name + "." + p.Name + ": " +
                          e.what());
    } catch (const ECurrencyOverflow& e) {
      // Currency overflow is reported as a conversion error too, so callers catch a single type.
      throw EConvertError("SerializarObjeto: " + lObjeto.GetClassInfo().Name + "." + p.Name + ": " +
                          e.what());
    }
  }
  return lObjeto;
}
