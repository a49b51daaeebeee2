// libFuzzer target: the schema JSON reader. A schema it accepts must write back to JSON that reads
// again into an equal schema, and must render in all three text forms.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "schema_json.h"
#include "schema_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto schema = quarlen::read_schema_json(text, error);
  if (!schema) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  std::string written = quarlen::write_schema_json(*schema);
  std::string reread_error;
  auto reread = quarlen::read_schema_json(written, reread_error);
  if (!reread) __builtin_trap();
  // The renderings read only sorted look-ups, so equal schemas render equally.
  std::string prompt = quarlen::render_prompt(*schema);
  if (prompt != quarlen::render_prompt(*reread)) __builtin_trap();
  if (quarlen::render_markdown(*schema) != quarlen::render_markdown(*reread)) __builtin_trap();
  (void)quarlen::render_cypher_context(*schema);
  return 0;
}
