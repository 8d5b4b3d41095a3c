#pragma once
// The server's own check of the `Authorization` header of a signed form post: the MD5 of the
// shared key, every non-empty field as name then value in ordinal key order, and the key again.
#include <string>
#include <string_view>

#include "form.h"

namespace devserver {

// 32 lower-case hex digits.
std::string md5Hex(std::string_view data);

// The signature the client must send for `form`.
std::string signForm(const Form& form, std::string_view key);

// Compares a received header with the expected signature in constant time; hex case is ignored.
bool signatureMatches(std::string_view expected, std::string_view received);

// Ordinal order of keys as the client sorts them: by UTF-16 code unit, case-sensitive.
bool ordinalLess(std::string_view a, std::string_view b);

}  // namespace devserver
