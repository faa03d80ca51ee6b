#pragma once
// The runner's host driver: errors and messages go to stderr.

void RunnerInstallHost(bool quiet_messages);
// Number of errors the core has reported so far.
int RunnerErrorCount();
