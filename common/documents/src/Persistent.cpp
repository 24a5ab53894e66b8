/*
 * Names property kinds, turns property names into JSON keys, and looks up a class's properties by
 * name, either exactly or ignoring case.
 */
#include "documents/Persistent.h"

#include "platform/Paths.h"

// The names are type names, not enumerator names: Float gives "Double", DateTime gives "TDateTime"
// and Text gives "string".
std::string_view PropertyKindName(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Boolean:
      return "Boolean";
    case PropertyKind::Integer:
      return "Integer";
    case PropertyKind::Int64:
      return "Int64";
    case PropertyKind::Float:
      return "Double";
    case PropertyKind::Currency:
      return "Currency";
    case PropertyKind::DateTime:
      return "TDateTime";
    case PropertyKind::Text:
      return "string";
    case PropertyKind::Object:
      return "Object";
    case PropertyKind::List:
      return "List";
  }
  // Reached only by a value outside the listed kinds.
  return "?";
}

// Only an ASCII capital first letter is lowered, so "Total" becomes "total" while "total" and ""
// come back unchanged.
std::string JsonKeyOf(std::string_view propertyName) {
  std::string key(propertyName);
  if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') {
    key[0] = static_cast<char>(key[0] - 'A' + 'a');
  }
  return key;
}

// A linear scan that returns the first match, or nullptr when no property has the name.
const PropertyInfo* ClassInfo::Find(std::string_view name) const {
  for (const PropertyInfo& p : Properties) {
    if (p.Name == name) return &p;
  }
  return nullptr;
}

const PropertyInfo* ClassInfo::FindIgnoringCase(std::string_view name) const {
  for (const PropertyInfo& p : Properties) {
    if (platform::SameNameIgnoringCase(p.Name, name)) return &p;
  }
  return nullptr;
}
