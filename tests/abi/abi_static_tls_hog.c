/* A plug-in with a large initial-exec TLS block, as some hosts load before our modules. */
__thread char abiHogBytes[1500] __attribute__((tls_model("initial-exec")));

__attribute__((visibility("default"))) int abiHogTouch(int i)
{
    abiHogBytes[i % 1500] = (char)i;
    return abiHogBytes[(i * 7) % 1500];
}
