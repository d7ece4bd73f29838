#pragma once
// The librarian's named request messages, kept in the settings file's "SysExecs" section as
// NumSysExec and Name001/Send001 ... pairs. A list that is missing or empty is replaced by the
// default requests the first time it is read.

#include <string>
#include <vector>

namespace cx {

class ProfileSection;

inline constexpr const char* kSysexSection = "SysExecs";
inline constexpr size_t kMaxRequestTitle = 32;
inline constexpr size_t kMaxRequestBytes = 128;

struct SysexRequest {
    std::string title;
    std::string hex;  // the request as hexadecimal text
};

const std::vector<SysexRequest>& DefaultSysexRequests();
std::vector<SysexRequest> LoadSysexRequests(ProfileSection& section);
void SaveSysexRequests(ProfileSection& section, const std::vector<SysexRequest>& requests);
// The request's bytes; empty when its text is not hexadecimal.
std::vector<uint8_t> RequestBytes(const SysexRequest& request);

}  // namespace cx
