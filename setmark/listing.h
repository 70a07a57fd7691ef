#pragma once

// setmark --list: prints the DOS attributes of every file that matches the
// patterns (none: *.* in the current directory), hidden and system files
// included, one line each, and changes nothing. Returns the exit status: 1
// when a pattern matched nothing, else 0.
int list_attributes(int count, char** patterns);
