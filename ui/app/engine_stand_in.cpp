/*
 * Provides an engine without devices: Configure keeps the string it is given and reports success,
 * and CurrentConfig hands the same string back, so what is saved at exit equals what was
 * configured.
 */
#include "ui/app/engine_link.h"

namespace cx::ui {

namespace {

class StandInEngine final : public EngineStartup {
  public:
    int Check() override { return 0; }
    std::string LibraryFolder() const override { return {}; }
    int Configure(const std::string& config) override {
        config_ = config;
        return 0;
    }
    std::string CurrentConfig() const override { return config_; }
    std::string EngineVersion() const override { return {}; }
    void Close() override {}

  private:
    std::string config_;
};

}  // namespace

std::unique_ptr<EngineStartup> MakeStandInEngine() {
    return std::make_unique<StandInEngine>();
}

}  // namespace cx::ui
