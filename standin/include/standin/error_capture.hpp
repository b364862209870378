#pragma once

#include <string>
#include <vector>

namespace standin {

// One report of the engine's error printing, split into what the engine
// passes to its error handlers.
struct ErrorRecord {
	std::string function;
	std::string file;
	int line = 0;
	std::string error;	 // "Condition \"...\" is true." or the index report
	std::string message; // the optional explanation, "" when none
	bool is_warning = false;

	std::string text() const;
};

// Records every error that the engine prints while it lives, the way an
// engine error handler sees them. Captures nest; the innermost one records.
// Printing to standard error goes on unless the capture is made quiet.
class ErrorCapture {
public:
	explicit ErrorCapture(bool p_quiet = true);
	~ErrorCapture();
	ErrorCapture(const ErrorCapture &) = delete;
	ErrorCapture &operator=(const ErrorCapture &) = delete;

	const std::vector<ErrorRecord> &errors() const { return records; }
	size_t count() const { return records.size(); }
	bool empty() const { return records.empty(); }
	// True when some report's error text contains p_error and its message
	// contains p_message.
	bool has(const std::string &p_error, const std::string &p_message = "") const;
	// The number of reports whose error text contains p_error.
	size_t count_of(const std::string &p_error) const;
	void clear() { records.clear(); }
	// All reports, one per line, for assertion messages.
	std::string dump() const;

	// Engine-side entry point used by the error printing.
	static void report(const ErrorRecord &p_record);

private:
	std::vector<ErrorRecord> records;
	ErrorCapture *previous = nullptr;
	bool quiet = true;
};

} // namespace standin
