// The program's version and the address it names for questions.
#pragma once

constexpr const char *kVersion = "1.98";
constexpr const char *kContact = "<kes-maintainers@example.org>";
