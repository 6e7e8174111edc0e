#pragma once
// Sets (or removes) an environment variable for a test's life and puts the old value back.
#include <cstdlib>
#include <optional>
#include <string>

namespace kestrix::test {

class TEnv {
 public:
  TEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  TEnv(const char* name, std::nullopt_t) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    unsetenv(name);
  }
  ~TEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  TEnv(const TEnv&) = delete;
  TEnv& operator=(const TEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace kestrix::test
