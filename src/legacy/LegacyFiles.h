// Small text and file functions of the legacy page: a field splitter, a folder
// test, the line-by-line Base64 encoder of a text file and the card-count file.
// Paths are system path texts.
#pragma once

#include <string>

namespace legacy {

// Field `index` (from 0) of `text` cut at every `separator`, trimmed on both
// sides. Empty when the text holds no separator or has no such field; a text that
// ends in the separator has an empty last field.
std::string GetDelimitedField(const std::string& text, char separator, int index);

// True when the path names an existing folder.
bool IsDirectory(const std::string& path);

// Writes each line of `source`, trimmed on both sides, as its Base64 form and
// "\r\n" into `target`; empty lines are left out. An empty (or blank) source path
// does nothing; otherwise an existing target is deleted first, and nothing is
// written when the source cannot be read or the target cannot be written.
void EncodeTextFileBase64(const std::string& source, const std::string& target);

// Replaces the content of the existing card-count file `path` with
// "Total Card :: %s\r\nGood Card  :: %s\r\nBad Card   :: %s\r\n". A file that does
// not exist (or cannot be written) is left as it is; the file is never created.
void WriteCardCountFile(const std::string& path, const std::string& total, const std::string& good,
                        const std::string& bad);

}  // namespace legacy
