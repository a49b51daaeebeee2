/*
 * Prefixes the message with its kind's label; a kind value outside the enumeration returns the
 * bare message.
 */
#include "error.h"

namespace quarlen {

std::string CypherError::text() const {
  switch (kind_) {
    case Kind::Parse:
      return "Parse error: " + message_;
    case Kind::Semantic:
      return "Semantic error: " + message_;
    case Kind::Generator:
      return "Generator error: " + message_;
  }
  return message_;
}

}  // namespace quarlen
