#pragma once
// A host that shows nothing and answers every question with OK or Yes, for fuzz targets and
// benchmarks. A fatal error traps at once so that the fuzzer reports it.

#include <string>

#include "song/host.h"

namespace cx {

class QuietHost final : public Host {
  public:
    BoxAnswer ShowBox(BoxKind kind, const std::string&) override {
        return kind == BoxKind::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    }
    void Fatal(const std::string&) override { __builtin_trap(); }
    void SetWaitCursor(bool) override {}
    void SetMeterRange(uint16_t) override {}
    void SetMeterPosition(uint16_t) override {}
};

}  // namespace cx
