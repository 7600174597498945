// What the configuration benchmarks share: a host that answers every box
// with Return, and the fullest model there is (9 options of 9 choices, every
// code 16 keys of the longest form, {CTRL-ALT-RETURN}).
#pragma once
#include <stdlib.h>

#include "model/model.h"
#include "platform/bios_keys.h"
#include "platform/vpc/vpc.h"

namespace bench {

class ReturnHost : public vpc::Host {
public:
    vpc::KeyEvent wait_key() override { return {KEY_ENTER, 0}; }
    bool key_ready() override { return true; }
    [[noreturn]] void leave(int code) override { exit(code); }
};

inline void full_model() {
    init_model();
    run_state.configure_directory.set("C:\\");
    for (auto& option : configure.options)
        for (auto& choice : option.choices)
            for (KeyCode* code : {&choice.code_one, &choice.code_three})
                for (int i = 0; i < KEY_CODE_LENGTH; ++i) {
                    code->text.data[i] = 13;
                    code->scan_codes[i] = SCAN_ENTER;
                    code->shift_flags[i] = 0x0C;   // Ctrl and Alt
                }
}

}  // namespace bench
