// Lists: the rdf:first/rdf:rest cells of a JSON-LD list.
#include "jsonld/converter.h"

namespace kelvane::jsonld::convert {

void Converter::List(const CtxPtr& ctx, const TermDefinition* def, JsonValue v, const Graph& g, size_t depth,
                     ObjectList& out) {
  Objects items = objects_.Take();
  for (size_t i = 0, n = v.IsArray() ? v.size() : 1; i < n && !stop_.stopped(); ++i) {
    JsonValue item = v.IsArray() ? v[i] : v;
    if (item.IsArray()) {
      List(ctx, def, item, g, depth + 1, *items);  // a list of lists
      continue;
    }
    // An item whose IRI is left out keeps its cell, without rdf:first.
    size_t before = items->size();
    dropped_iri_ = false;
    ValueItem(ctx, def, item, g, depth, *items);
    if (items->size() == before && dropped_iri_) items->Add() = Object{};
  }
  static const Term kFirst = Term::Iri(std::string(rdf::kRdfFirst));
  static const Term kRest = Term::Iri(std::string(rdf::kRdfRest));
  static const Term kNil = Term::Iri(std::string(rdf::kRdfNil));
  SourceRange lr = R(v);
  if (stop_.stopped()) return;
  if (items->empty()) {
    Object& o = out.Add();
    o.term = kNil;
    o.range = lr;
    return;
  }
  // Two blank nodes at a time: the current cell and the next.
  Objects cells = objects_.Take();
  cells->Add();
  cells->Add();
  Term* cell = &(*cells)[0].term;
  blanks_.NextInto(iri_);
  cell->AssignBlank(iri_);
  Object& head = out.Add();
  head.term = *cell;
  head.range = lr;
  // A cell is the subject of its two statements only, so they are unique.
  auto emit = [&](const Term& p, const Term& o, SourceRange orange) {
    sink_.AddUnique(*cell, p, o, g.name, StatementOffsets{g.range, lr, SourceRange{}, orange});
  };
  for (size_t i = 0; i < items->size() && !Stopped(); ++i) {
    if (!(*items)[i].term.IsDefaultGraph()) emit(kFirst, (*items)[i].term, (*items)[i].range);
    if (i + 1 == items->size()) {
      emit(kRest, kNil, SourceRange{});
      break;
    }
    Term& next = (*cells)[(i + 1) % 2].term;
    blanks_.NextInto(iri_);
    next.AssignBlank(iri_);
    emit(kRest, next, lr);
    cell = &next;
  }
}

}  // namespace kelvane::jsonld::convert
