// Builds the upper levels of the tree: the statement, UNION branches, query parts, and the
// projections of WITH and RETURN with ORDER BY, SKIP and LIMIT.

#include "parser/builder.h"

namespace quarlen::parser::builder {

namespace {

// Whether a projection list's text is "*", blanks at either end aside.
bool is_star(std::string_view text) {
  // Exactly one non-blank character, and that character a star, makes the result true: " * " gives
  // first = last = 1 and so true, "*, a" gives last = 3 and so false, and blank or empty text
  // gives npos and so false.
  std::size_t first = text.find_first_not_of(" \t\r\n");
  std::size_t last = text.find_last_not_of(" \t\r\n");
  return first != std::string_view::npos && first == last && text[first] == '*';
}

// A keyword such as DISTINCT or ALL counts only right after the clause's leading word.
bool keyword_after_lead(const Pair& pair, std::size_t lead_length, std::string_view word) {
  std::string_view text = pair.text();
  // The lead length is clamped to the text size so that the offset handed to word_follows never
  // lies past the end of a clause shorter than its leading word.
  return word_follows(text, std::min(lead_length, text.size()), word);
}

// The first inner pair of a single-expression clause (WHERE, SKIP, LIMIT), built.
ast::Expr single_expression(const Pair& pair, const char* missing) {
  // Only the first inner pair is read, and peek leaves the iterator unmoved; a clause with no
  // inner pair fails with the caller's message.
  std::optional<Pair> first = pair.inner().peek();
  if (!first) fail(missing);
  return build_expression(*first);
}

[[gnu::noinline]] ast::WithClause build_with_clause(const Pair& pair) {
  ast::WithClause with;
  // 4 is the length of "WITH", so DISTINCT is read from the clause text rather than from an inner
  // pair.
  with.distinct = keyword_after_lead(pair, 4, "DISTINCT");
  for (Pair inner : pair.inner()) {
    switch (inner.rule()) {
      // The four parts of the body are moved into the WITH clause; if more than one return_body
      // pair appears, the last one wins.
      case Rule::return_body: {
        ReturnBody body = build_return_body(inner);
        with.items = std::move(body.items);
        with.order_by = std::move(body.order_by);
        with.skip = std::move(body.skip);
        with.limit = std::move(body.limit);
        break;
      }
      case Rule::where_clause:
        with.where = single_expression(inner, "WHERE missing expr");
        break;
      default:
        break;
    }
  }
  return with;
}

}  // namespace

// cypher: SOI statement ";"? EOI
ast::CypherQuery build_query(const Pair& pair) {
  // Only the first inner pair of the root is examined; a trailing ";" or EOI is never looked at.
  std::optional<Pair> statement = pair.inner().peek();
  if (!statement) fail("Empty query");
  if (statement->rule() != Rule::statement)
    fail_rule("Expected statement, got ", statement->rule());
  // The statement's first inner pair decides between a standalone CALL and a regular query; any
  // other rule fails.
  std::optional<Pair> body = statement->inner().peek();
  if (!body) fail("Empty statement");
  switch (body->rule()) {
    case Rule::standalone_call:
      return ast::CypherQuery{ast::CypherQuery::StandaloneCall{build_call_clause(*body)}};
    case Rule::regular_query:
      return ast::CypherQuery{ast::CypherQuery::Regular{build_regular_query(*body)}};
    default:
      fail_rule("Unknown statement type: ", body->rule());
  }
}

// regular_query: single_query union_clause*
ast::RegularQuery build_regular_query(const Pair& pair) {
  Inner inner = pair.inner();
  std::optional<Pair> first = inner.next();
  // The first inner pair is built as the single query without its rule being checked.
  if (!first) fail("Missing single_query");
  ast::RegularQuery query{build_single_query(*first), {}};
  for (Pair clause : inner) {
    if (clause.rule() != Rule::union_clause) continue;
    // 5 is the length of "UNION", so UNION ALL sets all to true and a plain UNION leaves it false.
    bool all = keyword_after_lead(clause, 5, "ALL");
    std::optional<Pair> branch;
    // Only the first single_query inside a union clause is used.
    for (Pair p : clause.inner()) {
      if (p.rule() == Rule::single_query) {
        branch = p;
        break;
      }
    }
    if (!branch) fail("Missing union single_query");
    // Branches are appended in the order they are written.
    query.unions.push_back(ast::UnionBranch{all, build_single_query(*branch)});
  }
  return query;
}

namespace {

// The two forms of a single query each build in a frame of their own: a nested subquery passes
// through build_single_query alone.
[[gnu::noinline]] ast::SingleQuery build_single_part(const Pair* body) {
  ast::SinglePartQuery single;
  // Only reading clauses get space reserved; updating clauses grow as they are pushed.
  single.reading.reserve(count_inner(*body, Rule::reading_clause));
  for (Pair clause : body->inner()) {
    switch (clause.rule()) {
      case Rule::reading_clause:
        single.reading.push_back(build_reading_clause(clause));
        break;
      case Rule::updating_clause:
        single.updating.push_back(build_updating_clause(clause));
        break;
      case Rule::return_clause:
        // A repeated return clause overwrites the earlier one.
        single.ret = build_return_clause(clause);
        break;
      default:
        break;
    }
  }
  return ast::SingleQuery{ast::SingleQuery::SinglePart{std::move(single)}};
}

[[gnu::noinline]] ast::SingleQuery build_multi_part(const Pair* body) {
  // Every WITH closes one part; the clauses written before it belong to that part.
  ast::MultiPartQuery multi;
  for (Pair clause : body->inner()) {
    switch (clause.rule()) {
      case Rule::reading_clause:
        multi.reading.push_back(build_reading_clause(clause));
        break;
      case Rule::updating_clause:
        multi.updating.push_back(build_updating_clause(clause));
        break;
      case Rule::with_clause: {
        ast::WithClause with = build_with_clause(clause);
        // The vectors are moved into the new part and then cleared, because a moved-from vector is
        // only valid, not guaranteed empty, and the next part must start with no clauses.
        multi.parts.push_back(
            ast::QueryPart{std::move(multi.reading), std::move(multi.updating), std::move(with)});
        multi.reading.clear();
        multi.updating.clear();
        break;
      }
      case Rule::return_clause:
        // Clauses after the last WITH stay in multi.reading and multi.updating rather than in a
        // part. For "MATCH a WITH a MATCH b RETURN b", parts holds one part with [MATCH a], while
        // reading keeps [MATCH b] and ret holds the RETURN.
        multi.ret = build_return_clause(clause);
        break;
      default:
        break;
    }
  }
  return ast::SingleQuery{ast::SingleQuery::MultiPart{std::move(multi)}};
}

}  // namespace

// single_query: multi_part_query / single_part_query
ast::SingleQuery build_single_query(const Pair& pair) {
  std::optional<Pair> body = pair.inner().peek();
  if (!body) fail("Empty single_query");
  // Each form is built in its own noinline helper, which receives a pointer to the peeked body
  // pair.
  if (body->rule() == Rule::single_part_query) return build_single_part(&*body);
  if (body->rule() == Rule::multi_part_query) return build_multi_part(&*body);
  fail_rule("Unknown single_query: ", body->rule());
}

// return_clause: ^"RETURN" ^"DISTINCT"? return_body
[[gnu::noinline]] ast::ReturnClause build_return_clause(const Pair& pair) {
  ast::ReturnClause ret;
  // 6 is the length of "RETURN"; DISTINCT counts only right after it.
  ret.distinct = keyword_after_lead(pair, 6, "DISTINCT");
  for (Pair inner : pair.inner()) {
    if (inner.rule() != Rule::return_body) continue;
    ReturnBody body = build_return_body(inner);
    ret.items = std::move(body.items);
    ret.order_by = std::move(body.order_by);
    ret.skip = std::move(body.skip);
    ret.limit = std::move(body.limit);
  }
  return ret;
}

// return_body: return_items order_clause? skip_clause? limit_clause?
ReturnBody build_return_body(const Pair& pair) {
  ReturnBody body;
  for (Pair inner : pair.inner()) {
    switch (inner.rule()) {
      case Rule::return_items: {
        // "*" leaves the list empty; the list's text decides, not its inner pairs.
        if (is_star(inner.text())) break;
        body.items.reserve(count_inner(inner, Rule::return_item));
        for (Pair item : inner.inner()) {
          if (item.rule() != Rule::return_item) continue;
          Inner parts = item.inner();
          std::optional<Pair> expr = parts.next();
          if (!expr) fail("Return item missing expr");
          // An item starts with no alias, and only the first variable after the expression becomes
          // its alias.
          ast::ReturnItem& built = body.items.emplace_back(build_expression(*expr), std::nullopt);
          for (Pair rest : parts) {
            if (rest.rule() == Rule::variable) {
              built.alias.emplace(rest.text());
              break;
            }
          }
        }
        break;
      }
      case Rule::order_clause: {
        std::vector<ast::SortItem> items;
        // order_by is set only when an ORDER BY clause appears, and it is still set when that
        // clause yields no sort items.
        items.reserve(count_inner(inner, Rule::sort_item));
        for (Pair sort : inner.inner()) {
          if (sort.rule() == Rule::sort_item) items.push_back(build_sort_item(sort));
        }
        body.order_by = std::move(items);
        break;
      }
      case Rule::skip_clause:
        // SKIP and LIMIT each keep only the first expression of their clause.
        body.skip = single_expression(inner, "SKIP missing expr");
        break;
      case Rule::limit_clause:
        body.limit = single_expression(inner, "LIMIT missing expr");
        break;
      default:
        break;
    }
  }
  return body;
}

// sort_item: expression (^"ASCENDING" / ^"ASC" / ^"DESCENDING" / ^"DESC")?
ast::SortItem build_sort_item(const Pair& pair) {
  std::optional<Pair> expr = pair.inner().peek();
  if (!expr) fail("Sort item missing expr");
  ast::SortItem item{build_expression(*expr), false};
  std::string_view text = pair.text();
  // The expression's end is turned into an offset within the item's own text; with no DESC word
  // after the expression, as with ASC or no keyword at all, descending stays false.
  item.descending = word_follows(text, expr->end() - pair.start(), "DESC");
  return item;
}

}  // namespace quarlen::parser::builder
