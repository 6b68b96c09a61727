// filled in by its unit
