// A small shared object that tests install at an absolute path and load by
// path. ORVA_TEST_SO_OMIT_NAME builds the variant without OrvaTestName.
extern "C" int OrvaTestAnswer(void)
{
    return 42;
}

#ifndef ORVA_TEST_SO_OMIT_NAME
extern "C" const char *OrvaTestName(void)
{
    return "two-symbols";
}
#endif
