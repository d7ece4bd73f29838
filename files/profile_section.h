#pragma once
// One section of a settings file, as the parts of the program that keep their own keys see it
// (the ROL import keeps a patch number per instrument name). Keys are case-insensitive, as in
// the settings file.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace cx {

class ProfileSection {
  public:
    virtual ~ProfileSection() = default;
    // The stored text of the key, or `defaultValue` when the key is absent.
    virtual std::string ReadString(std::string_view key, std::string_view defaultValue) const = 0;
    virtual void WriteString(std::string_view key, std::string_view value) = 0;
};

// The key read as the settings file reads integers: blanks, an optional minus sign and the
// leading digits (0 when there are none), clamped to 32 bits; `defaultValue` when the key is
// absent or empty.
int32_t ReadProfileInt(const ProfileSection& section, std::string_view key, int32_t defaultValue);
void WriteProfileInt(ProfileSection& section, std::string_view key, int32_t value);

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

struct LessIgnoringCase {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// A section held in memory, for tests and for cxtool.
class MemoryProfileSection final : public ProfileSection {
  public:
    std::string ReadString(std::string_view key, std::string_view defaultValue) const override;
    void WriteString(std::string_view key, std::string_view value) override;

    // Every key with its text; a key keeps the spelling it was first written with.
    const std::map<std::string, std::string, LessIgnoringCase>& Entries() const { return entries_; }

  private:
    std::map<std::string, std::string, LessIgnoringCase> entries_;
};

}  // namespace cx
