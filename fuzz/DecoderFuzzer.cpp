// Feeds arbitrary bytes to the decoders of one family of answer records. A body either fails
// with DecodingError or decodes to a record that encodes and decodes back to itself; anything
// else (a crash, another exception, a changed record) is a finding.

#include "OrvixelAPI/Coding.h"
#include "OrvixelAPI/JsonWriter.h"
#include "OrvixelAPI/Operations.h"

#include <cstdint>
#include <cstdlib>

using namespace orvixel::api;
namespace S = orvixel::api::Components::Schemas;

namespace {

template <class T>
void roundTrip(const QByteArray& body) {
  T decoded;
  try {
    decoded = decodeBody<T>(body);
  } catch (const DecodingError&) {
    return;
  }
  const QByteArray written = writeJson(encodeJson(decoded));
  if (!(decodeBody<T>(written) == decoded)) std::abort();
  (void)hashOf(decoded);
}

template <class... T>
void all(const QByteArray& body) {
  (roundTrip<T>(body), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
#if defined(ORVIXEL_FUZZ_ACCOUNT)
  all<S::Me, S::ErrorBody, S::ConnectToken>(body);
#elif defined(ORVIXEL_FUZZ_UPLOADS)
  all<S::CreateUploadResponse, S::QuotaExceeded, S::CompleteUploadResponse, S::PartUrlsResponse,
      S::CreateUploadRequest, S::CompleteUploadRequest>(body);
#elif defined(ORVIXEL_FUZZ_FEED)
  all<Operations::ListNotifications::JsonPayload>(body);
#elif defined(ORVIXEL_FUZZ_CONNECT)
  all<S::MacLimit, Operations::CreateConnectCode::JsonPayload>(body);
#elif defined(ORVIXEL_FUZZ_SETTINGS)
  all<S::Settings, S::SettingsPatch>(body);
#elif defined(ORVIXEL_FUZZ_EXPORT)
  all<S::MediaExport, Operations::GetMediaExport::JsonPayload>(body);
#elif defined(ORVIXEL_FUZZ_LIBRARY)
  all<S::ListUploadsResponse, S::RenameUploadRequest, S::BulkDeleteResponse>(body);
#elif defined(ORVIXEL_FUZZ_COMMENTS)
  all<S::UploadComments>(body);
#elif defined(ORVIXEL_FUZZ_DEVICES)
  all<S::ListDevicesResponse>(body);
#else
#error "no record family chosen"
#endif
  return 0;
}
