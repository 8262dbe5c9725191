// Fixed-width character fields built at compile time.
#pragma once

#include <array>
#include <cstddef>

#include "platform/os2types.h"

/// A field of N characters: `text` (without its terminator) from column 0,
/// the rest filled with `fill`. Text longer than the field is cut.
template <std::size_t N, std::size_t M>
constexpr std::array<CHAR, N> FixedText(const char (&text)[M], CHAR fill = ' ') {
  std::array<CHAR, N> field{};
  for (std::size_t i = 0; i < N; ++i) {
    field[i] = i + 1 < M ? text[i] : fill;
  }
  return field;
}

/// Copies `text` (without its terminator) into field from `column`, cut at the
/// field's end.
template <std::size_t N, std::size_t M>
constexpr void PlaceText(std::array<CHAR, N>& field, std::size_t column, const char (&text)[M]) {
  for (std::size_t i = 0; i + 1 < M && column + i < N; ++i) {
    field[column + i] = text[i];
  }
}
