#include "bindings/py_generator.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "bindings/binder.h"
#include "bindings/classes.h"
#include "bindings/py_schema.h"
#include "bindings/types.h"

namespace quarlen::bindings {

namespace {

// Every call keeps the interpreter lock and runs no Python code while it uses the generator
// (string and list creation do not), so calls on one generator never overlap and the random
// state needs no guard of its own.

generator::CypherGenerator& generator_of(PyObject* self) {
  return native<PyCypherGenerator>(self).inner;
}

generator::CypherGenerator::Kind kind_or_raise(std::string_view query_type) {
  auto kind = generator::CypherGenerator::kind_named(query_type);
  if (auto* error = std::get_if<CypherError>(&kind)) throw to_python_error(*error);
  return std::get<generator::CypherGenerator::Kind>(kind);
}

constexpr Param kNewParams[] = {{"schema"}, {"seed", Param::Optional}};
constexpr Signature kNew{"CypherGenerator.__new__()", kNewParams};

Ref generator_new(PyTypeObject* type, const BoundArgs& args) {
  const Schema& schema = extract_schema_argument(args[0], "schema");
  const std::optional<std::uint64_t> seed = arg_optional(args[1], arg_u64, "seed");
  // The generator keeps its own copy; the argument's value is only borrowed for this call.
  return alloc_instance<PyCypherGenerator>(type, generator::CypherGenerator(Schema(schema), seed));
}

constexpr Param kGenerateParams[] = {{"query_type"}};
constexpr Signature kGenerate{"CypherGenerator.generate()", kGenerateParams};

Ref generator_generate(PyObject* self, const BoundArgs& args) {
  const auto kind = kind_or_raise(arg_str(args[0], "query_type"));
  return to_py(generator_of(self).generate(kind));
}

constexpr Param kGenerateBatchParams[] = {{"query_type"}, {"n"}};
constexpr Signature kGenerateBatch{"CypherGenerator.generate_batch()", kGenerateBatchParams};

Ref generator_generate_batch(PyObject* self, const BoundArgs& args) {
  const std::string_view query_type = arg_str(args[0], "query_type");
  const std::uint64_t n = arg_u64(args[1], "n");
  // The kind is checked first, whatever the count: an unknown kind is refused even for no query.
  const auto kind = kind_or_raise(query_type);
  // The whole list is reserved before the first draw, so a count that cannot be held fails here
  // and leaves the generator untouched.
  constexpr std::uint64_t kMaxItems = PY_SSIZE_T_MAX / sizeof(PyObject*);
  if (n > kMaxItems) {
    raise(PyExc_MemoryError, "cannot hold " + std::to_string(n) + " generated queries in one list");
  }
  Ref list = check(PyList_New(static_cast<Py_ssize_t>(n)));
  if (n == 0) return list;

  generator::CypherGenerator& generator = generator_of(self);
  const generator::RandomSource before = generator.rng();
  try {
    for (std::uint64_t i = 0; i < n; ++i) {
      // PyList_SET_ITEM steals the new string; the list owns every slot filled so far, and the
      // empty slots are released as nothing if the call fails.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                      to_py(generator.generate(kind)).release());
    }
  } catch (...) {
    // A failed call leaves the random state as it was before the call.
    generator.set_rng(before);
    throw;
  }
  return list;
}

constexpr Signature kSupportedTypes{"CypherGenerator.supported_types()", {}};

Ref generator_supported_types(PyObject*, const BoundArgs&) {
  return to_py_list(generator::CypherGenerator::kKinds);
}

Ref generator_repr(PyObject*) {
  return to_py("CypherGenerator()");
}

constexpr const char* kGenerateBatchDoc =
    "generate_batch($self, query_type, n)\n--\n\n"
    "Generate *n* queries of the given type in a single call.\n"
    "\n"
    "This is equivalent to calling :meth:`generate` *n* times but avoids the\n"
    "per-call Python overhead.\n"
    "\n"
    "Parameters\n"
    "----------\n"
    "query_type:\n"
    "    One of the types returned by :meth:`supported_types`.\n"
    "n:\n"
    "    Number of queries to generate.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "list[str]\n"
    "    The generated Cypher query strings.\n"
    "\n"
    "Raises\n"
    "------\n"
    "ValueError\n"
    "    If *query_type* is not supported.";

PyMethodDef generator_methods[] = {
    method_def<kGenerate, generator_generate>("generate", "generate($self, query_type)\n--\n\n"),
    method_def<kGenerateBatch, generator_generate_batch>("generate_batch", kGenerateBatchDoc),
    static_method_def<kSupportedTypes, generator_supported_types>("supported_types",
                                                                  "supported_types()\n--\n\n"),
    {},
};

}  // namespace

PyTypeObject* cypher_generator_type() {
  static TypeCell cell;
  return cell.get({.name = "CypherGenerator",
                   .doc = "CypherGenerator(schema, seed=None)\n--\n\n",
                   .basicsize = sizeof(PyCypherGenerator),
                   .dealloc = dealloc_instance<PyCypherGenerator>,
                   .new_ = constructor<kNew, generator_new>,
                   .repr = unary_slot<generator_repr>,
                   .methods = generator_methods});
}

}  // namespace quarlen::bindings
