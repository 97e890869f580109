/*
 * Writes the query text of the two operations that take a query, naming members by hand in the
 * order of their fields().
 */
#include "OrvixelAPI/Operations.h"

namespace orvixel::api::Operations {

QByteArray ListUploads::Query::text() const {
  QueryWriter writer;
  writer.add("cursor", cursor);
  writer.add("limit", limit);
  writer.add("sort", sort);
  writer.add("q", q);
  writer.add("kind", kind);
  return writer.text();
}

QByteArray ListNotifications::Query::text() const {
  QueryWriter writer;
  writer.add("after", after);
  return writer.text();
}

}  // namespace orvixel::api::Operations
