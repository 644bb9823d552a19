// Internal to the library: not installed.
#pragma once

namespace zendrova {

// Joins lambdas into one visitor for std::visit.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace zendrova
