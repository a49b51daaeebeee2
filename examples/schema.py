from quarlen import __all__

print("quarlen exports:", ", ".join(__all__))
