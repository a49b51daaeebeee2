import quarlen


def test_package_reexports_native_module():
    import quarlen._quarlen as native

    assert quarlen.__all__ == native.__all__
