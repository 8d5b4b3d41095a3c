// The translation unit that carries the tests' precompiled gtest and gmock headers.
