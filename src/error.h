#pragma once

#include <string>
#include <utility>

namespace quarlen {

// The core's error: a kind and a message. Its text form prefixes the message with the kind.
class CypherError {
 public:
  enum class Kind { Parse, Semantic, Generator };

  CypherError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  static CypherError parse(std::string message) { return {Kind::Parse, std::move(message)}; }
  static CypherError generator(std::string message) {
    return {Kind::Generator, std::move(message)};
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string text() const;

 private:
  Kind kind_;
  std::string message_;
};

}  // namespace quarlen
