#pragma once
// The grammar of the colour-matrix text (25 entries, each a real number followed by a comma,
// white space skipped before every token) and its store action, over a value table of the parse.
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_loops.hpp>

#include <cstdlib>
#include <string>

#include "gui/colour_matrix.h"

namespace draw {

// The values of one parse: entries in reading order, count how many were stored.
struct ColourMatrixTable {
  ColourMatrixValues values = kIdentityMatrix;
  int count = 0;
};

// Stores the matched number (trimmed, read with atof) into the next entry of the table.
struct StoreMatrixEntry {
  ColourMatrixTable* table;
  void operator()(const char* first, const char* last) const {
    while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
    if (table->count >= 25) return;
    table->values[static_cast<size_t>(table->count++)] = static_cast<float>(std::atof(std::string(first, last).c_str()));
  }
};

struct calculator : boost::spirit::classic::grammar<calculator> {
  explicit calculator(ColourMatrixTable& t) : table(t) {}
  ColourMatrixTable& table;

  template <typename Scanner>
  struct definition {
    explicit definition(const calculator& self) {
      using namespace boost::spirit::classic;
      number = real_p;
      separator = ch_p(',');
      entry = number[StoreMatrixEntry{&self.table}] >> separator;
      matrix = repeat_p(25)[entry];
    }
    boost::spirit::classic::rule<Scanner> matrix, entry, number, separator;
    const boost::spirit::classic::rule<Scanner>& start() const { return matrix; }
  };
};

}  // namespace draw
