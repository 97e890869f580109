#include "platform/keychain/SecretServiceStore.h"

// GLib names a struct member "signals", which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>

#include <memory>

namespace orvixel {
namespace {

const SecretSchema* schema() {
  // Matched by attributes alone, so items written by other tools with the same attributes
  // are the same item.
  static const SecretSchema s = {"app.orvixel.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct TableUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

int codeOf(const GError* error) {
  return error->code != 0 ? error->code : -1;
}

std::unique_ptr<GHashTable, TableUnref> attributes(const QByteArray& service,
                                                   const QByteArray& account) {
  std::unique_ptr<GHashTable, TableUnref> table(
      g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, nullptr));
  g_hash_table_insert(table.get(), const_cast<char*>("service"),
                      const_cast<char*>(service.constData()));
  g_hash_table_insert(table.get(), const_cast<char*>("account"),
                      const_cast<char*>(account.constData()));
  return table;
}

}  // namespace

SecretLookup SecretServiceStore::find(const QString& service, const QString& account) {
  const QByteArray s = service.toUtf8(), a = account.toUtf8();
  GError* raw = nullptr;
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_password_lookupv_binary_sync(schema(), attributes(s, a).get(), nullptr, &raw));
  ErrorPtr error(raw);
  if (error) return {std::nullopt, codeOf(error.get())};
  if (!value) return {};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return {QByteArray(bytes, static_cast<qsizetype>(length)), 0};
}

int SecretServiceStore::store(const QString& service, const QString& account, const QString& label,
                              const QByteArray& data) {
  const QByteArray s = service.toUtf8(), a = account.toUtf8(), l = label.toUtf8();
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(data.constData(), data.size(), "text/plain"));
  GError* raw = nullptr;
  const gboolean ok = secret_password_storev_binary_sync(schema(), attributes(s, a).get(),
                                                         SECRET_COLLECTION_DEFAULT, l.constData(),
                                                         value.get(), nullptr, &raw);
  ErrorPtr error(raw);
  if (error) return codeOf(error.get());
  return ok ? 0 : -1;
}

int SecretServiceStore::removeAll(const QString& service, const QString& account) {
  const QByteArray s = service.toUtf8(), a = account.toUtf8();
  GError* raw = nullptr;
  secret_password_clearv_sync(schema(), attributes(s, a).get(), nullptr, &raw);
  ErrorPtr error(raw);
  return error ? codeOf(error.get()) : 0;
}

}  // namespace orvixel
