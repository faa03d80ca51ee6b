#include "tests/support/fixture.h"
#include "core/host.h"

static std::string errors, messages;

static void CollectError(const char* text) { errors += text; errors += "\n"; }
static void CollectMessage(const char* text) { messages += text; }

void TestHostInstall() {
  static HostDriver driver{};
  driver.print_error = CollectError;
  driver.message = CollectMessage;
  HostSetDriver(&driver);
}
const std::string& TestHostErrors() { return errors; }
const std::string& TestHostMessages() { return messages; }
void TestHostClear() { errors.clear(); messages.clear(); }
