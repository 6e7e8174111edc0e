#include "platform/Clipboard.h"

namespace kestrix {

namespace {
constexpr std::uint32_t FirstNumber = 0xC000;
constexpr std::uint32_t LastNumber = 0xFFFF;
}  // namespace

std::uint32_t TFormatRegistry::Register(const std::string& name) {
  if (name.empty()) return 0;
  if (auto found = numbers_.find(name); found != numbers_.end()) return found->second;
  // Numbers above 0xFFFF would not fit a registered format; the range is far beyond any use.
  if (FirstNumber + names_.size() > LastNumber) return 0;
  std::uint32_t number = FirstNumber + static_cast<std::uint32_t>(names_.size());
  names_.push_back(name);
  numbers_.emplace(name, number);
  return number;
}

std::string TFormatRegistry::NameOf(std::uint32_t format) const {
  if (format < FirstNumber || format - FirstNumber >= names_.size()) return {};
  return names_[format - FirstNumber];
}

std::uint32_t TFormatRegistry::Find(const std::string& name) const {
  auto found = numbers_.find(name);
  return found == numbers_.end() ? 0 : found->second;
}

}  // namespace kestrix
