// The fake engine as a program, for trying the bridge by hand: serves on the given port until
// standard input ends. Switches: --port N, --delay-ms N, --silent, --omit-payload, --duplicate,
// --fragmented.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "testing/mcp/fake_mcp_engine.h"

int main(int argc, char** argv) {
  std::uint16_t port = 28120;
  lumora::testing::FakeMcpEngine::Script script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--port" && has_value) {
      port = static_cast<std::uint16_t>(std::atoi(argv[++i]));
    } else if (arg == "--delay-ms" && has_value) {
      script.answer_delay = std::chrono::milliseconds(std::atoi(argv[++i]));
    } else if (arg == "--silent") {
      script.silent = true;
    } else if (arg == "--omit-payload") {
      script.omit_payload = true;
    } else if (arg == "--duplicate") {
      script.duplicate_answers = true;
    } else if (arg == "--fragmented") {
      script.fragmented = true;
    } else {
      std::fprintf(stderr, "unknown argument: %s\n", arg.c_str());
      return 2;
    }
  }
  lumora::testing::FakeMcpEngine engine(port);
  engine.SetScript(script);
  std::fprintf(stderr, "fake engine on 127.0.0.1:%u; end standard input to stop\n",
               static_cast<unsigned>(engine.Port()));
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
