#pragma once

#include <string>

// Names each case of a parameterised test after the `name` field of its table row, so that
// ctest lists "DeviceFull" rather than "3".
struct CaseName {
    template <typename ParamInfo> std::string operator()(const ParamInfo& row) const
    {
        return row.param.name;
    }
};
