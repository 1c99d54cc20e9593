// Just enough JSON to read quintaro's --format json back in a test: objects,
// arrays, strings, numbers, true, false, null.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct json_value {
    enum class kind { null, boolean, number, string, array, object } type = kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<json_value> items;
    std::map<std::string, json_value> members;

    // The member `name` of an object; throws std::runtime_error naming it when missing.
    const json_value& operator[](const std::string& name) const;
    bool is_null() const { return type == kind::null; }
    int64_t integer() const { return static_cast<int64_t>(number); }
};

// Throws std::runtime_error with the offset of the first error.
json_value parse_json(std::string_view text);
