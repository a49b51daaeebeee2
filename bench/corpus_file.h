#pragma once

// Reading a benchmark's corpus file, shared by the recognizer benchmarks.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The whole file; a file that cannot be read ends the program with status 2.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The queries of a text that separates them by blank lines; a query's own lines keep their
// line breaks.
inline std::vector<std::string> split_on_blank_lines(const std::string& all) {
  std::vector<std::string> queries;
  std::string line, current;
  std::istringstream lines(all);
  while (std::getline(lines, line)) {
    if (line.empty()) {
      if (!current.empty()) queries.push_back(current);
      current.clear();
    } else {
      if (!current.empty()) current += '\n';
      current += line;
    }
  }
  if (!current.empty()) queries.push_back(current);
  return queries;
}

// One query per line; blank lines and lines starting with "//" are skipped.
inline std::vector<std::string> split_lines(const std::string& all) {
  std::vector<std::string> queries;
  std::string line;
  std::istringstream lines(all);
  while (std::getline(lines, line)) {
    if (!line.empty() && !line.starts_with("//")) queries.push_back(line);
  }
  return queries;
}

}  // namespace bench
