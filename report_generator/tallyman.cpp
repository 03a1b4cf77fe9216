// tallyman: fills report templates from stored scans.
#include "tm_template.h"

int main(int argc, char **argv)
{
    return tallyman::RunReportGenerator(argc, argv);
}
