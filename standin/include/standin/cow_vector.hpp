#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

namespace standin {

// The copy-on-write storage of the engine's Vector and packed arrays: copies
// share one buffer until one of them writes, and any write first makes the
// buffer its own.
template <class T>
class CowVector {
	std::shared_ptr<std::vector<T>> data;

public:
	CowVector() = default;
	CowVector(std::initializer_list<T> p_init)
		: data(std::make_shared<std::vector<T>>(p_init)) {}
	explicit CowVector(const std::vector<T> &p_values)
		: data(std::make_shared<std::vector<T>>(p_values)) {}

	std::vector<T> &write() {
		if (!data) {
			data = std::make_shared<std::vector<T>>();
		} else if (data.use_count() > 1) {
			data = std::make_shared<std::vector<T>>(*data);
		}
		return *data;
	}
	const std::vector<T> &read() const {
		static const std::vector<T> empty;
		return data ? *data : empty;
	}
	void reset() { data.reset(); }
	// Identity of the shared buffer, for tests of sharing.
	const void *id() const { return data.get(); }
};

} // namespace standin
