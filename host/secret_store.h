#pragma once
// The network-play password in the user's secret service (libsecret). When
// no service answers, the password stays in memory for the run only; it is
// never written to the configuration file.
#include <string>

// The stored password; false when there is none or no service.
bool HostSecretLoad(std::string* password);
// Stores (or, for an empty text, removes) the password; false when no
// service took it.
bool HostSecretStore(const std::string& password);
