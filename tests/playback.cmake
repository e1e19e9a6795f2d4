# Sources of this area are added here with target_sources / zelto_add_test.
