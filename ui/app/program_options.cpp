/*
 * Holds the one Settings object, built on first use.
 */
#include "ui/app/program_options.h"

namespace cx {

Settings& ProgramOptions() {
    static Settings options;
    return options;
}

}  // namespace cx
