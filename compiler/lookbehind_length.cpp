#include "compiler/lookbehind_length.hpp"

#include "compiler/compile_errors.hpp"
#include "platform/errors.hpp"
#include "records/compiled_pattern_format.hpp"

namespace vestra::P_VESTRA_COMPILE_STATIC {

// Measuring comes with the lookbehind support; until then a lookbehind
// fails loudly rather than matching with a wrong step-back.
int32_t find_fixedlength(MV_NATURAL_8_POINTER, int32_t, int32_t,
                         MV_CLASS_POINTER<PD_COMPILE_DATA>) {
    throw DEVELOPER_EXCEPTION("lookbehind assertions are not supported yet");
}

int32_t settle_lookbehind_length(MV_NATURAL_8_POINTER step_back, int32_t measure,
                                 MV_CLASS_POINTER<PD_COMPILE_DATA> compile_data) {
    if (measure == -2) return ERROR_C_IN_LOOKBEHIND;
    if (measure == -4) return ERROR_UNKNOWN_OPCODE_IN_LOOKBEHIND;
    if (measure < 0) return ERROR_LOOKBEHIND_NOT_FIXED;
    // The step-back field holds 16 bits; a longer branch cannot be stepped
    // back over, and a truncated length would match in the wrong place.
    if (measure > 0xFFFF) return ERROR_PATTERN_TOO_LARGE;
    if (measure > compile_data.item().max_lookbehind)
        compile_data.item().set_max_lookbehind(measure);
    put_2_bytes(step_back, 1, static_cast<uint32_t>(measure));
    return 0;
}

}  // namespace vestra::P_VESTRA_COMPILE_STATIC
