// Feeds arbitrary bytes to the editor's stored-form decoders: the document and the backdrop
// presets. Each input either fails with JsonDecodeError or decodes to a value that encodes and
// decodes back to itself; anything else (a crash, another exception, a changed value) is a finding.

#include "Orvixel/editor/BackdropPresets.h"
#include "Orvixel/editor/EditorJson.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>

using namespace orvixel;

namespace {

void document(const QByteArray& bytes) {
  EditorDocument decoded;
  try {
    decoded = documentFromJson(bytes);
  } catch (const JsonDecodeError&) {
    return;
  }
  if (!(documentFromJson(documentToJson(decoded)) == decoded)) std::abort();
}

void presets(const QByteArray& bytes) {
  const BackdropPresets decoded = decodeBackdropPresets(bytes);
  if (decodeBackdropPresets(encodeBackdropPresets(decoded)) != decoded) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    // Skipped presets are logged; keep the journal out of a run of millions of inputs.
    setLogSink([](const LogLine&) {});
    setLogEcho(false);
    return true;
  }();
  (void)quiet;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  document(bytes);
  presets(bytes);
  return 0;
}
