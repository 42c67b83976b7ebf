// A variable set to a value while a scope runs and given back its previous value when the
// scope ends, also when what runs in between throws.
#pragma once
#include <utility>

template <typename T>
class ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable_(variable), previous_(std::move(variable))
    {
        variable_ = std::move(value);
    }
    ~ScopedValue() { variable_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T previous_;
};
