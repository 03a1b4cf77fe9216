// tallyman: fills report templates from stored scans.
#include "tm_template.h"
#include "tm_text.h"

#include <exception>
#include <string>

int main(int argc, char **argv)
{
    // Whatever escapes a run (memory running out in the core or in a
    // script) ends it with a message, not with an abort.
    try {
        return tallyman::RunReportGenerator(argc, argv);
    } catch (const std::exception &error) {
        tallyman::ErrorLine(std::string("Run stopped: ") + error.what());
    } catch (...) {
        tallyman::ErrorLine("Run stopped: unknown error");
    }
    return 3;
}
