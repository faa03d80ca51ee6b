#pragma once
// Shared helpers for the tests: paths of the outside test cartridges and of
// the runner, and a quiet host driver.
#include <string>

inline std::string TestRomPath(const std::string& relative) {
  return std::string(ZORVEN_TESTROMS) + "/" + relative;
}
// Installs a host driver that collects errors and messages instead of printing.
void TestHostInstall();
const std::string& TestHostErrors();
const std::string& TestHostMessages();
void TestHostClear();
