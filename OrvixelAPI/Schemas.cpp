/*
 * Orders the upload parts and refuses an empty connect token on decoding.
 */
#include "OrvixelAPI/Schemas.h"

namespace orvixel::api::Components::Schemas {

List<UploadedPart> partListInOrder(const std::map<Int, Text>& etags) {
  List<UploadedPart> parts;
  parts.reserve(etags.size());
  // A std::map iterates in ascending key order, so no sort is needed.
  for (const auto& [number, etag] : etags) parts.push_back({number, etag});
  return parts;
}

void ConnectToken::checkDecoded(DecodePath& path) const {
  if (!token.isEmpty()) return;
  path.pushKey(std::string_view("token"));
  path.fail(QStringLiteral("an empty token"));
}

}  // namespace orvixel::api::Components::Schemas
