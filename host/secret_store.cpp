/*
 * Keeps one password in the secret service. Loading, storing and clearing must use the same schema
 * and attribute, or they would not find the same entry.
 */
#include "host/secret_store.h"
#include <libsecret/secret.h>

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.zorven.NetworkPlay", SECRET_SCHEMA_NONE, {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

}  // namespace

bool HostSecretLoad(std::string* password) {
  GError* error = nullptr;
  gchar* value = secret_password_lookup_sync(Schema(), nullptr, &error, "setting", "netpassword", nullptr);
  if (error) g_error_free(error);
  // No entry and a failed lookup both end here, with password unchanged.
  if (!value) return false;
  *password = value;
  secret_password_free(value);
  return true;
}

bool HostSecretStore(const std::string& password) {
  GError* error = nullptr;
  bool ok;
  // Clearing returns false when there was nothing to remove; without an error that still counts as
  // success.
  if (password.empty())
    ok = secret_password_clear_sync(Schema(), nullptr, &error, "setting", "netpassword", nullptr) || !error;
  else
    ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "ZORVEN network play password",
                                    password.c_str(), nullptr, &error, "setting", "netpassword", nullptr);
  if (error) {
    g_error_free(error);
    ok = false;
  }
  return ok;
}
