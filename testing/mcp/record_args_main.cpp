// A stand-in for the app in launcher tests: appends one line with its arguments, separated by
// blanks, to the file that LUMORA_RECORD_ARGS_FILE names, and exits.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* path = std::getenv("LUMORA_RECORD_ARGS_FILE");
  if (path == nullptr) return 2;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line.push_back(' ');
    line += argv[i];
  }
  line.push_back('\n');
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return 1;
  std::fputs(line.c_str(), file);
  return std::fclose(file) == 0 ? 0 : 1;
}
