#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("dmmlink %s\n", DMMLINK_VERSION);
    return 0;
}
